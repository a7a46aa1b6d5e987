/****** Object:  Stored Procedure dbo.sp_Conta    Script Date: 14/06/2005 11:02:31 ******/
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_Cores_Armazens]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1)
ALTER TABLE [dbo].[Cores] DROP CONSTRAINT FK_Cores_Armazens
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[sp_Conta]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[sp_Conta]
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Armazens]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[Armazens]
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Cores]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[Cores]
GO

CREATE TABLE Armazens ([Codigo] [int] NOT NULL ,
	[Nome] [nvarchar] (60) COLLATE Latin1_General_CI_AS NOT NULL ,
	[Morada] [varchar] (120) COLLATE Latin1_General_CI_AS NULL ,
	[Preco] [money] NULL ,
	[Desconto] [decimal](5, 2) NULL ,
	[Chave] [binary] (8) NULL ,
	[Activo] [bit] NOT NULL 
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[Cores] (
	[Id] [int] IDENTITY (1, 1) NOT NULL ,
	[Armazem] [int] NOT NULL ,
	[Descrição] [varchar] (40) COLLATE Latin1_General_CI_AS NULL 
) ON [PRIMARY]
GO

ALTER TABLE [dbo].[Armazens] WITH NOCHECK ADD 
	CONSTRAINT [PK_Armazens] PRIMARY KEY  CLUSTERED 
	(
		[Codigo]
	)  ON [PRIMARY] 
GO

ALTER TABLE [dbo].[Cores] WITH NOCHECK ADD 
	CONSTRAINT [PK_Cores] PRIMARY KEY  CLUSTERED 
	(
		[Id]
	)  ON [PRIMARY] 
GO

ALTER TABLE [dbo].[Armazens] ADD 
	CONSTRAINT [DF_Armazens_Preco] DEFAULT (0) FOR [Preco],
	CONSTRAINT [DF_Armazens_Activo] DEFAULT (1) FOR [Activo],
	CONSTRAINT [CK_Armazens_Desconto] CHECK ([Desconto] >= 0)
GO

 CREATE  INDEX [IX_Armazens_Nome] ON [dbo].[Armazens]([Nome]) ON [PRIMARY]
GO

ALTER TABLE [dbo].[Cores] ADD 
	CONSTRAINT [FK_Cores_Armazens] FOREIGN KEY 
	(
		[Armazem]
	) REFERENCES [dbo].[Armazens] (
		[Codigo]
	)
GO

SET QUOTED_IDENTIFIER ON 
GO
SET ANSI_NULLS ON 
GO

CREATE PROCEDURE sp_Conta @Desde [datetime] = NULL, @n int OUTPUT
AS
SELECT @n = COUNT(*) FROM Armazens
GO
SET QUOTED_IDENTIFIER OFF 
GO
SET ANSI_NULLS ON 
GO

exec sp_addextendedproperty N'MS_Description', N'Armazéns da empresa', N'user', N'dbo', N'table', N'Armazens'
GO

