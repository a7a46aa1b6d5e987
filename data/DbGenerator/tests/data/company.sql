/****** Object:  Table [dbo].[Artigos]    Script Date: 12/03/2004 10:12:55 ******/
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Artigos]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[Artigos]
GO

SET QUOTED_IDENTIFIER ON 
GO
SET ANSI_NULLS ON 
GO

CREATE TABLE [dbo].[Artigos] (
	[Id] [int] IDENTITY (1, 1) NOT NULL ,
	[Codigo] [nvarchar] (20) NOT NULL ,
	[Nome] [nvarchar] (60) NULL ,
	[Preco] [money] NULL 
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[Cores] (
	[Id] [int] IDENTITY (1, 1) NOT NULL ,
	[Artigo] [int] NOT NULL ,
	[Descrição] [varchar] (40) NULL 
) ON [PRIMARY]
GO

create table [dbo].[Ignorada] (
	[x] [int] NULL
)
GO

CREATE VIEW dbo.vArtigos
AS
SELECT Id, Nome FROM dbo.Artigos
GO

ALTER TABLE [dbo].[Artigos] WITH NOCHECK ADD 
	CONSTRAINT [PK_Artigos] PRIMARY KEY  CLUSTERED 
	(
		[Id]
	)  ON [PRIMARY] 
GO

ALTER TABLE [dbo].[Artigos] ADD 
	CONSTRAINT [DF_Artigos_Preco] DEFAULT (0) FOR [Preco]
GO

CREATE  INDEX [IX_Artigos_Nome] ON [dbo].[Artigos]([Nome]) ON [PRIMARY]
GO

CREATE UNIQUE NONCLUSTERED INDEX [IX_Artigos_Codigo] ON [dbo].[Artigos]([Codigo]) ON [PRIMARY]
GO

CREATE PROCEDURE sp_Limpa
AS
	DELETE FROM Cores WHERE Artigo = 0
GO

exec sp_addextendedproperty N'MS_Description', N'Artigos da loja', N'user', N'dbo', N'table', N'Artigos'
GO

CREATE PROCEDURE [dbo].[sp_Conta] @n int OUTPUT
AS
	SELECT @n = COUNT(*) FROM Artigos
GO

CREATE PROC sp_Curta AS SELECT 1
GO

ALTER TABLE [dbo].[Cores] ADD 
	CONSTRAINT [FK_Cores_Artigos] FOREIGN KEY 
	(
		[Artigo]
	) REFERENCES [dbo].[Artigos] (
		[Id]
	)
GO
ALTER TABLE [dbo].[Cores] ADD CONSTRAINT [CK_Cores_Artigo] CHECK ([Artigo] > 0)
